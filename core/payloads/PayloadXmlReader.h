#pragma once
// Reads the fields of one payload from the first element of an XML text.
// Numbers are required and must fit their field: a reader never wraps a
// value into range or turns a missing number into 0, because a wrong device
// address or connection id would act on another device or hub.

#include <tinyxml2.h>
#include <wx/string.h>

#include <cstdint>
#include <limits>

class PayloadXmlReader {
public:
    // How much of an attribute value a number takes. Both allow leading
    // blanks and a sign, as the C library's conversions do.
    enum class NumberForm {
        WholeValue,     // the whole value is the number ("12abc" is refused)
        LeadingNumber,  // the number at the start of the value ("12abc" is 12)
    };

    // Reads a whole payload, all or nothing: readFields(reader, fresh) fills a
    // default-constructed payload, which replaces *target only when every
    // field was read.
    template <class T, class ReadFields>
    static bool readAll(const wxString& text, T* target, ReadFields readFields) {
        PayloadXmlReader reader(text);
        T read;
        if (!readFields(reader, read))
            return false;
        *target = read;
        return true;
    }

    explicit PayloadXmlReader(const wxString& text);
    PayloadXmlReader(const PayloadXmlReader&) = delete;
    PayloadXmlReader& operator=(const PayloadXmlReader&) = delete;

    // The text is well-formed XML holding at least one element.
    bool ok() const { return element_ != nullptr; }

    // A missing text attribute reads as empty. False only without an element.
    bool text(const char* name, wxString* out) const;

    // A number of the field's type, at most max.
    template <class T>
    bool number(const char* name, NumberForm form, T* out,
                int64_t max = std::numeric_limits<T>::max()) const {
        int64_t value = 0;
        if (!integer(name, form, std::numeric_limits<T>::min(), max, &value))
            return false;
        *out = static_cast<T>(value);
        return true;
    }

    // A decimal floating-point number taking the whole value.
    bool decimal(const char* name, float* out) const;

private:
    bool integer(const char* name, NumberForm form, int64_t min, int64_t max, int64_t* out) const;

    tinyxml2::XMLDocument document_{true, tinyxml2::PRESERVE_WHITESPACE};
    const tinyxml2::XMLElement* element_ = nullptr;
};
