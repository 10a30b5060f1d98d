#include <gtest/gtest.h>
#include "kvx/snmp/buffer.h"
TEST(Buffer, Placeholder) { kvx_buffer b; EXPECT_EQ(b.getCapacity(), 100); }
