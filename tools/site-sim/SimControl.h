#pragma once

#include <memory>

// Lends simulators to programs that cannot link one (the Windows tests under Wine): every
// connection to the control port on 127.0.0.1 drives a SiteSim of its own with the lines
// of SimWire.h, and that simulator stops when the connection ends, so a test that dies
// leaves nothing behind.
class SimControl {
public:
    SimControl();
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    // Port 0 picks a free one. Returns the port, 0 on failure.
    int Start(int port);
    // Ends every connection and its simulator.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
