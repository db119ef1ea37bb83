#pragma once

namespace vn_method_channel {

// Lets `VnEasyzvt` reach the native side through the method channels (the channel "vn_easyzvt").
// Called once at start-up; until then `VnEasyzvt::platformVersion` answers with the empty text.
void connectVnEasyzvtToMethodChannels();

} // namespace vn_method_channel
