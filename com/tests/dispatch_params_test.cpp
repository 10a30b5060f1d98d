// DispatchParams: the layout Invoke expects, and the way back from an
// rgvarg index to the argument a caller passed.
#include <gtest/gtest.h>

#include "kvx/com/dispatch_params.h"

namespace kvx::com::test {
namespace {

// Gives the rgvarg layout "named", 3, 2, 1: the named argument first, then the positional ones
// from last to first.
DispatchParams threePositionalOneNamed() {
  std::vector<Variant> positional;
  for (LONG i = 1; i <= 3; ++i) positional.emplace_back(i);
  std::vector<NamedArgument> named;
  named.push_back({7, Variant(u"named")});
  return DispatchParams(std::move(positional), std::move(named));
}

TEST(DispatchParams, NamedFirstThenPositionalLastFirstAndBack) {
  DispatchParams params = threePositionalOneNamed();
  const DISPPARAMS& raw = *params.get();
  ASSERT_EQ(raw.cArgs, 4u);
  ASSERT_EQ(raw.cNamedArgs, 1u);
  EXPECT_EQ(raw.rgdispidNamedArgs[0], 7);
  EXPECT_EQ(raw.rgvarg[0].vt, VT_BSTR);
  EXPECT_EQ(raw.rgvarg[1].lVal, 3);
  EXPECT_EQ(raw.rgvarg[3].lVal, 1);

  // For a positional entry the position is cArgs - 1 - index, so index 3 gives 0 and index 1 gives
  // 2. Index 0 is the named argument and index 4 lies past the end; neither has a position.
  EXPECT_EQ(params.positionOf(3), 0u);
  EXPECT_EQ(params.positionOf(1), 2u);
  EXPECT_EQ(params.positionOf(0), std::nullopt);
  EXPECT_EQ(params.positionOf(4), std::nullopt);
  EXPECT_EQ(params.namedDispidOf(0), 7);
  EXPECT_EQ(params.namedDispidOf(1), std::nullopt);
}

TEST(DispatchParams, AMovedObjectStillDescribesItsValues) {
  DispatchParams source = threePositionalOneNamed();
  // DISPPARAMS holds raw pointers to the arrays. After a move they must lead to the new owner's
  // values, and the source must report no arguments instead of pointing at storage it gave away.
  DispatchParams moved(std::move(source));
  EXPECT_EQ(moved.get()->cArgs, 4u);
  EXPECT_EQ(moved.get()->rgvarg[3].lVal, 1);
  EXPECT_EQ(source.get()->cArgs, 0u);
  EXPECT_EQ(source.get()->rgvarg, nullptr);

  DispatchParams assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.get()->rgdispidNamedArgs[0], 7);
  EXPECT_EQ(assigned.get()->rgvarg[1].lVal, 3);
  EXPECT_EQ(moved.get()->cNamedArgs, 0u);
}

TEST(DispatchParams, NoArgumentsGiveNullArrays) {
  DispatchParams none;
  EXPECT_EQ(none.get()->rgvarg, nullptr);
  EXPECT_EQ(none.get()->rgdispidNamedArgs, nullptr);
  EXPECT_EQ(none.get()->cArgs, 0u);
}

}  // namespace
}  // namespace kvx::com::test
