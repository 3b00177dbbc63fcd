#include "admin/RepeatedDialogs.h"

bool RepeatedDialogs::askBeforeOpening(Clock::time_point now) {
    // After a pause the script may be asking anew, on purpose.
    if (now - lastClose_ > kSoon)
        refusals_ = 0;
    return refusals_ >= kRefusalsBeforeQuestion;
}

void RepeatedDialogs::closed(bool answered, Clock::time_point now) {
    refusals_ = answered ? 0 : refusals_ + 1;
    lastClose_ = now;
}
