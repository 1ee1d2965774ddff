/*
 * Steps a default World three frames and checks its frame count.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"

TEST(World, StepsFrames) {
    engine::World world;
    world.RunFrames(3);
    EXPECT_EQ(world.time().frameCount, 3u);
}
