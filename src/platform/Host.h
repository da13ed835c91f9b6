#pragma once

namespace tessaviro {

// The host's password check: true when the saver may close. On Linux locking belongs
// to the screen locker, so the saver itself never asks; the pointer is shown again as
// the check always does first.
bool CheckPassword();

// Shows or hides the mouse pointer over the whole application.
void SetPointerHidden(bool hidden);

} // namespace tessaviro
