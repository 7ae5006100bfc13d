/*
 * Keeps a copy of the front end set last, which FrontEnd returns by reference.
 */
#include "engine/front_end.h"

namespace upd {
namespace {
TFrontEnd current;
}  // namespace

void SetFrontEnd(const TFrontEnd& frontEnd) {
    current = frontEnd;
}
const TFrontEnd& FrontEnd() {
    return current;
}

}  // namespace upd
