#pragma once
// The kinds of line a hub can make the client log (HubLineLimiter): a
// connection's lines, the first of each kind of error and the first "kicked
// off" of each device this client uses are news, the rest are repeats,
// counted by kind.

enum class HubLineKind {
    Message,          // a hub's message for the user (a box of its own)
    Notice,           // a hub's notice or error for the user (a row of a list)
    Record,           // a record of a hub that is malformed, unasked for or only noted
    AdminAnswer,      // an administration answer that is dropped
    AdminPackage,     // an administration package that is ignored
    AdminScript,      // a line an administration script logs or makes the client log
    Connection,       // a connection of the hub starting, logging in, ending
    ConnectionError,  // why a connection of the hub failed or was refused, or waits for threads
    KickedOff,        // another client took a device or group this client asked to use
    Use,              // a use of a device or group as the hub answered it
    Discovery,        // what the multicast-DNS stack says of what the network sent
    Prompt,           // a password asked for where nobody can answer (the service)
    Count,            // the number of kinds, no kind itself
};
