// What the persistent-collection tests share: the engine and VLMFC started for the life of a test.
#pragma once

#include "Engine/Mfc/VLTFrame.h"
#include "Engine/VLDB.h"
#include "Engine/vaultine.h"
#include "tests/Engine/EngineSession.h"

namespace vl_vlt::test {

class VltSession : public ::testing::Test {
protected:
    VltSession()
    {
        vltcorepr_start();
        VLMFC_start();
    }
    ~VltSession() override
    {
        VLMFC_stop();
        vltcorepr_stop();
    }
    _VKR_fault_handler scope_;
};

} // namespace vl_vlt::test
