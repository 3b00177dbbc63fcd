#pragma once
// The hub's enciphered answer to a remote-execution request.

#include <wx/object.h>

#include "core/records/OwnedByteBuffer.h"

class RemoteExecResponse : public wxObject, public OwnedByteBuffer {};
