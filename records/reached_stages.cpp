// The stages reached in real games: a bit set kept in its own small save.
#include "records/reached_stages.h"

#include "records/protected_file.h"

namespace {
// Loading, marking and queries share one bit mask of the stages. Every reset and load sets the
// first stage's bit, so no file content can clear it.
constexpr uint32_t kAlwaysReached = 1u << kFirstStage;
uint32_t reached = kAlwaysReached;
}  // namespace

uint32_t reachedStages() { return reached; }

bool stageReached(int32_t stage) {
    return stage >= 0 && stage < kStageCount && (reached >> stage) & 1u;
}

void loadReachedStages() {
    uint8_t payload[4] = {};
    reached = kAlwaysReached;
    if (!tryReadProtectedFile(kReachedStagesFile, payload, 4)) return;
    const uint32_t bits = uint32_t(payload[0]) | uint32_t(payload[1]) << 8 | uint32_t(payload[2]) << 16 |
                          uint32_t(payload[3]) << 24;
    // With five stages the mask is 31, so bits above stage 4 are dropped: a stored 34 becomes 2,
    // then 3 with the first stage's bit.
    reached = (bits & ((1u << kStageCount) - 1)) | kAlwaysReached;
}

bool markStageReached(int32_t stage) {
    if (stage < 0 || stage >= kStageCount || stageReached(stage)) return true;
    reached |= 1u << stage;
    const uint8_t payload[4] = {static_cast<uint8_t>(reached), static_cast<uint8_t>(reached >> 8),
                                static_cast<uint8_t>(reached >> 16), static_cast<uint8_t>(reached >> 24)};
    return saveProtectedFile(kReachedStagesFile, payload, 4);
}

void resetReachedStages() { reached = kAlwaysReached; }
