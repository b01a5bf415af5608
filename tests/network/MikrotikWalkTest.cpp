// The walk of network changes and failing sends (tests/network/MikrotikWalk.h)
// on a fixed seed, and the seeds that once broke it; bench-router-walk runs
// any seed for as long as wanted.
#include "tests/network/MikrotikWalk.h"

#include <gtest/gtest.h>

namespace {

struct TWalkSeed
{
    const char* name;
    std::uint32_t seed;
    int steps;
};

const TWalkSeed kSeeds[] = {
    {"the fixed seed", 20261215u, 40},
};

} // namespace

class MikrotikWalkSeed : public MikrotikWalkTest, public ::testing::WithParamInterface<TWalkSeed>
{
};

TEST_P(MikrotikWalkSeed, RouterStaysWhatTheOfficeStoredAndBuilds)
{
    const std::string broke = Walk(GetParam().seed, GetParam().steps);
    EXPECT_TRUE(broke.empty()) << broke;
}

INSTANTIATE_TEST_SUITE_P(Seeds, MikrotikWalkSeed, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<TWalkSeed>& i) {
                             return std::to_string(i.index);
                         });
