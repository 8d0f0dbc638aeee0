/*
 * Defines the interface's destructor; implementers supply every event handler.
 */
#include "checker/CheckEvents.h"

CheckEvents::~CheckEvents() = default;
