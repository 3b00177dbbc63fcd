#pragma once
// One device's traffic as the bench's load sees it: a transfer's command
// goes out, its answer comes back naming the command's seqnum. The writer
// and the reader are two threads, one each.

#include <cstdint>
#include <string>
#include <vector>

namespace urb_bench {

struct UrbCase {
    enum Kind { ControlIn, BulkIn, BulkOut };
    Kind kind = BulkIn;
    uint32_t size = 0;  // transfer length (control IN: GET_DESCRIPTOR of the device, 18)
    unsigned outstanding = 1;
    std::string name() const;
    uint32_t inLength() const { return kind == BulkOut ? 0 : size; }
    uint32_t outLength() const { return kind == BulkOut ? size : 0; }
};

class UrbLink {
public:
    virtual ~UrbLink() = default;
    // Writer thread. outData holds the case's OUT data (empty for IN).
    virtual bool sendCommand(const UrbCase& c, uint32_t seqnum,
                             const std::vector<uint8_t>& outData) = 0;
    // Reader thread: the next answer's seqnum and the data bytes it moved
    // (IN: read, OUT: the length it reports).
    virtual bool readAnswer(uint32_t* seqnum, uint64_t* moved) = 0;
};

}  // namespace urb_bench
