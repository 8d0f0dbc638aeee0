#pragma once

// A notice window's opacity: steps of 0.1 taken in double precision and kept as a 32-bit float
// of our own (the window system may round what it is given), so from 0 the fade-in ends after
// ten steps at 1.0000001 and the fade-out reaches zero or below after eleven.
class NoticeFade {
public:
    float Alpha = 0.0f;

    // One fade-in step; true when the window is opaque (the fade-in stops).
    bool StepIn() {
        Alpha = static_cast<float>(static_cast<double>(Alpha) + 0.1);
        return !(Alpha < 1.0f);
    }
    // One fade-out step; true when the window is transparent (it closes).
    bool StepOut() {
        Alpha = static_cast<float>(static_cast<double>(Alpha) - 0.1);
        return !(Alpha > 0.0f);
    }
};
