// Searches in byte strings with the results of std::string's members of the
// same names, at a cost that grows with the lengths of the text and the
// pattern, never with their product; the work is reported as it is done
// (memory::work), so a search through a long text ends soon after the
// script's time is up.
#pragma once

#include <cstddef>
#include <string>

namespace vnx::script::text {

std::size_t find(const std::string& s, const std::string& t, std::size_t pos);
std::size_t rfind(const std::string& s, const std::string& t, std::size_t pos);
std::size_t findFirstOf(const std::string& s, const std::string& set, std::size_t pos);
std::size_t findLastOf(const std::string& s, const std::string& set, std::size_t pos);
std::size_t findFirstNotOf(const std::string& s, const std::string& set, std::size_t pos);
std::size_t findLastNotOf(const std::string& s, const std::string& set, std::size_t pos);

}  // namespace vnx::script::text
