/*
 * Parses the payload text once with tinyxml2 and keeps the first top-level element. Every read
 * looks up an attribute on that element and returns false when there is none, so a text that
 * failed to parse fails every read.
 */
#include "core/payloads/PayloadXmlReader.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

PayloadXmlReader::PayloadXmlReader(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.length() == 0)
        return;  // empty, or not convertible
    if (document_.Parse(utf8.data(), utf8.length()) != tinyxml2::XML_SUCCESS)
        return;
    element_ = document_.FirstChildElement();
}

bool PayloadXmlReader::text(const char* name, wxString* out) const {
    if (!element_)
        return false;
    const char* value = element_->Attribute(name);
    *out = value ? wxString::FromUTF8(value) : wxString();
    return true;
}

bool PayloadXmlReader::integer(const char* name, NumberForm form, int64_t min, int64_t max,
                               int64_t* out) const {
    if (!element_)
        return false;
    const char* value = element_->Attribute(name);
    if (!value)
        return false;
    errno = 0;
    char* end = nullptr;
    // strtoll skips leading whitespace and accepts a sign. With LeadingNumber "80x" yields 80;
    // with WholeValue it is refused. Values outside min..max or outside long long fail.
    const long long number = std::strtoll(value, &end, 10);
    if (end == value || errno == ERANGE)
        return false;
    if (form == NumberForm::WholeValue && *end != '\0')
        return false;
    if (number < min || number > max)
        return false;
    *out = number;
    return true;
}

bool PayloadXmlReader::decimal(const char* name, float* out) const {
    if (!element_)
        return false;
    const char* value = element_->Attribute(name);
    if (!value)
        return false;
    while (std::isspace(static_cast<unsigned char>(*value)))
        ++value;
    const char* end = value + std::strlen(value);
    float number = 0;
    // from_chars rejects a leading '+', and the end check refuses trailing spaces or units.
    const auto result = std::from_chars(value, end, number);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    *out = number;
    return true;
}
