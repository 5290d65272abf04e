#pragma once

namespace git_client {

// Unicode character properties of a scalar value; anything outside U+0000..U+10FFFF and the
// surrogates have none of them.
bool is_alphabetic(char32_t c);
// Alphabetic, or a numeral of any script (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);
bool is_uppercase(char32_t c);

}  // namespace git_client
