// The page's slots shared by every front end: the replay handed over, the
// share button's press, and the hooks through which the web front end
// tells its page (none elsewhere).
#include "kit/page.h"

#include <cstring>
#include <vector>

namespace {
// A null member means no page listens, so each call through a hook tests it first.
PageHooks hooks;
// Empty means no replay waits; a new offer replaces the old bytes.
std::vector<uint8_t> offered;
int32_t offeredIsLink;
bool shareRequested;
}  // namespace

void SetPageHooks(const PageHooks& h) { hooks = h; }

void OfferShareAction(int32_t offered) {
    if (hooks.offerShare) hooks.offerShare(offered ? 1 : 0);
    // Withdrawing the offer drops a press not yet taken, so a later screen doesn't receive it.
    if (!offered) shareRequested = false;
}

void OfferViewerControls(int32_t on) {
    if (hooks.viewerControls) hooks.viewerControls(on ? 1 : 0);
}

int32_t TakeShareRequest() {
    // Reading clears the flag, so several presses between two calls count as one.
    const bool wanted = shareRequested;
    shareRequested = false;
    return wanted ? 1 : 0;
}

void PressPageShareButton() { shareRequested = true; }

int32_t HandSharedFileToPage(const char* name, const uint8_t* bytes, int32_t size) {
    if (!hooks.takeFile || !name || !bytes || size <= 0) return 0;
    return hooks.takeFile(name, bytes, size) ? 1 : 0;
}

int32_t OfferReplayToGame(const uint8_t* bytes, size_t size, int32_t isLink) {
    // Null bytes pass only with size 0, which empties the slot. The 4194304-byte limit also keeps
    // the size within int32_t.
    if (size > kMaxOfferedReplayBytes || (!bytes && size > 0)) return -1;
    offered.assign(bytes, bytes + size);
    offeredIsLink = isLink ? 1 : 0;
    return 0;
}

int32_t OfferedReplaySize() { return static_cast<int32_t>(offered.size()); }

int32_t TakeOfferedReplay(uint8_t* out, int32_t size, int32_t* isLink) {
    // The size must equal OfferedReplaySize exactly; on a mismatch the replay stays waiting.
    if (!out || size != static_cast<int32_t>(offered.size())) return -1;
    if (size > 0) std::memcpy(out, offered.data(), offered.size());
    if (isLink) *isLink = offeredIsLink;
    offered.clear();
    // clear alone keeps the capacity, so this asks for the memory back.
    offered.shrink_to_fit();
    return 0;
}

void ReportOfferedReplay(int32_t state, const char* text, int32_t milliseconds) {
    if (hooks.report) hooks.report(state, text ? text : "", milliseconds);
}
