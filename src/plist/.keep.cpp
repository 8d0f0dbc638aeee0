// placeholder until the store has sources
