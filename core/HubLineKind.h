#pragma once
// The kinds of line a hub can make the client log again and again; each is
// held to a few lines a period on its own (HubLineLimiter).

enum class HubLineKind {
    Message,          // a hub's message for the user (a box of its own)
    Notice,           // a hub's notice or error for the user (a row of a list)
    Record,           // a record of a hub that is malformed, unasked for or only noted
    AdminAnswer,      // an administration answer that is dropped
    AdminPackage,     // an administration package that is ignored
    AdminScript,      // a line an administration script logs or makes the client log
    Connection,       // a connection of the hub starting, logging in, ending
    ConnectionError,  // why a connection of the hub failed or was refused, or waits for threads
    Count,            // the number of kinds, no kind itself
};
