#pragma once
// Every runtime test starts and ends with a freshly reset runtime.
#include <gtest/gtest.h>

#include "host/isis/runtime/Dv1.h"

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { Dv1HostReset(); }
  void TearDown() override { Dv1HostReset(); }
};
