#pragma once

#include <gtest/gtest.h>

// The Dutch text table the program ships, in force for as long as this lives.
class ShippedDutch {
public:
    ShippedDutch();
    ~ShippedDutch();
    ShippedDutch(const ShippedDutch&) = delete;
    ShippedDutch& operator=(const ShippedDutch&) = delete;
};

// A test that reads the program's texts in Dutch.
class InDutch : public ::testing::Test {
private:
    ShippedDutch myDutch;
};
