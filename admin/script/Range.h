// Range objects over a string, Vector or Map, shared by the range functions
// and the functional helpers.
#pragma once

#include "admin/script/Value.h"

namespace vnx::script {

Value makeRange(const Value& container);
std::size_t rangeContainerSize(const RangeData& r);
bool rangeEmpty(const RangeData& r);
// Vector elements are the elements themselves; Map elements are Map_Pairs
// whose second is the element; string elements are chars writing through.
Value rangeElement(const RangeData& r, std::size_t index);
Value rangeFront(const RangeData& r);
Value rangeBack(const RangeData& r);
void rangePopFront(RangeData& r);
void rangePopBack(RangeData& r);

}  // namespace vnx::script
