#pragma once
// What the core needs of the local control channel's server: bring it up and
// take it down. The server itself lives with the channel, above the core;
// the executable tells LocalApplication how to make one (AppComponents).

class ControlServer {
public:
    virtual ~ControlServer() = default;

    // True when the channel runs. Main thread.
    virtual bool start() = 0;
    // Ends the channel and joins its threads, also with a request pending or
    // a silent client connected. Main thread; idempotent.
    virtual void stop() = 0;
};
