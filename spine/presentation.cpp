// The gentler options' arithmetic: the dimmed flash and the slower pace.
#include "spine/presentation.h"

PresentationOptions presentation;

int32_t flashOpacity(int32_t opacity) { return presentation.reduceFlashing ? opacity / 4 : opacity; }

int32_t gameFrameInterval() {
    int32_t speed = presentation.gameSpeed;
    if (speed < kSlowestGameSpeed || speed > 100) speed = 100;
    return (3100 + speed / 2) / speed;
}
