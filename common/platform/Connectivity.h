#pragma once

// Whether the machine reports a connection to the Internet: a network interface other than
// loopback that is up, and a default route.
bool IsConnected();
