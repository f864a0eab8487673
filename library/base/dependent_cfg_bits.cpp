// Dependent configuration bits: a few bits of configuration blocks 11 and 15 summarise or
// accompany other bits of the same block, and the host keeps them in step after a bit
// field was written into bank 3 or 4.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "library/base/data_base.h"
#include "library/base/errors.h"

namespace {

enum class RuleAction { Summary, CopyBit2ToBit7, AnyOfBits3To6, ClearBit7OnBits0To2 };

struct DependentBitRule {
    int block;
    int byteIndex;
    int firstBit;
    int bitCount;
    std::vector<int> types;       // reader types the rule applies to (both banks)
    std::vector<int> typesBank4;  // when not empty: the list for bank 4
    RuleAction action;
};

// Every trigger has ByteCount 1.
const DependentBitRule kRules[] = {
    {11, 1, 0, 1, {43, 44, 64, 91, 94, 101, 130, 131, 351, 607, 863}, {}, RuleAction::Summary},
    {11, 1, 1, 1, {43, 44, 84, 91, 94, 101, 130, 131, 351, 607, 863}, {}, RuleAction::Summary},
    {11, 1, 2, 1, {43, 44}, {}, RuleAction::Summary},
    {11,
     1,
     4,
     1,
     {43, 44, 45, 54, 62, 64, 91, 94, 101, 130, 131, 351, 607, 863},
     {43, 44, 45, 54, 62, 64, 94, 101},
     RuleAction::Summary},
    {11, 1, 5, 1, {43}, {}, RuleAction::Summary},
    {11, 2, 2, 1, {94}, {}, RuleAction::CopyBit2ToBit7},
    {15, 1, 3, 4, {94}, {}, RuleAction::AnyOfBits3To6},
    {15, 1, 0, 3, {94}, {}, RuleAction::ClearBit7OnBits0To2},
};

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An access id of the written bank: one byte, bit field firstBit..firstBit+bitCount-1.
std::string Field(int bank, int block, int byteIndex, int firstBit, int bitCount) {
    char text[48];
    std::snprintf(text, sizeof text, "03 %02d %02d %02d 01 %02d %02d", bank, block, byteIndex, firstBit,
                  bitCount);
    return text;
}

}  // namespace

int ZVDM_DataBase::UpdateDependentCfgBits(const char* accessId, uint64_t /*value*/) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    ZVDM_AccessId written;
    ParseAccessId(accessId, written);
    const int bank = written.memoryId;
    if (bank != 3 && bank != 4) return ZVDM_OK;
    const int type = static_cast<int>(GetReaderType());
    if (written.byteCount != 1) return ZVDM_OK;

    const DependentBitRule* rule = nullptr;
    for (const DependentBitRule& r : kRules) {
        if (r.block != written.blockNumber || r.byteIndex != written.byteIndex ||
            r.firstBit != written.firstBit || r.bitCount != written.bitCount)
            continue;
        const auto& types = bank == 4 && !r.typesBank4.empty() ? r.typesBank4 : r.types;
        if (Contains(types, type)) rule = &r;
        break;
    }
    if (!rule) return ZVDM_OK;

    // The sources are read and the dependent bit written with the plain accessors of
    // this class (block size CfgBlockSize). The dependent bits are no trigger, and
    // SetBool marks their block modified when it changes them. A failing read leaves
    // the bit as it is.
    int rc = ZVDM_OK;
    switch (rule->action) {
        case RuleAction::Summary: {
            bool any = false;
            for (int bit : {0, 1, 2, 4, 5}) {
                bool on = false;
                rc = ZVDM_DataBase::GetBool(Field(bank, 11, 1, bit, 1).c_str(), &on);
                if (rc < 0) return rc;
                any = any || on;
            }
            rc = ZVDM_DataBase::SetBool(Field(bank, 11, 0, 7, 1).c_str(), any);
            break;
        }
        case RuleAction::CopyBit2ToBit7: {
            bool on = false;
            rc = ZVDM_DataBase::GetBool(Field(bank, 11, 2, 2, 1).c_str(), &on);
            if (rc < 0) return rc;
            rc = ZVDM_DataBase::SetBool(Field(bank, 11, 1, 7, 1).c_str(), on);
            break;
        }
        case RuleAction::AnyOfBits3To6: {
            uint8_t bits = 0;
            rc = ZVDM_DataBase::GetUInt8(Field(bank, 15, 1, 3, 4).c_str(), &bits);
            if (rc < 0) return rc;
            rc = ZVDM_DataBase::SetBool(Field(bank, 15, 1, 7, 1).c_str(), bits != 0);
            break;
        }
        case RuleAction::ClearBit7OnBits0To2: {
            uint8_t bits = 0;
            rc = ZVDM_DataBase::GetUInt8(Field(bank, 15, 1, 0, 3).c_str(), &bits);
            if (rc < 0) return rc;
            if (bits != 0) rc = ZVDM_DataBase::SetBool(Field(bank, 15, 1, 7, 1).c_str(), false);
            break;
        }
    }
    return rc;
}
