// Records and nodes made with create() wait in the autorelease pool until a frame ends. Tests that run no
// frames include this header: it drains the pool after every test, so the leak checker sees only real leaks.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/Ref.h"

namespace pendula_test {

class PoolDrain : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { engine::AutoreleasePool::shared().drain(); }
};

inline const bool kPoolDrainInstalled =
    (::testing::UnitTest::GetInstance()->listeners().Append(new PoolDrain), true);

}  // namespace pendula_test
