#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Formats a number by a digit picture such as "00.00000" or "#0.0#":
//   0  a digit that is always shown, padded with a leading or trailing zero;
//   #  a digit shown only when significant;
//   .  the first one stands for decimal_separator (the caller's locale, any
//      UTF-8 text such as "," or "٫"); a later one is an ordinary literal;
//   anything else is copied as it stands, in its place among the digits:
//      12 by "(000)" gives "(012)", 1234 by "0-00" gives "12-34".
//
// The value is rounded to as many fraction digits as the picture has, from
// its exact binary value, to nearest with an exact tie going to the even
// digit: 0.125 by "0.00" gives "0.12" and 0.375 gives "0.38", 2.5 by "0"
// gives "2". Most decimal fractions are not ties once stored: 0.000015 is
// stored a little above and gives "0.00002" by "0.00000".
//
// Integer digits beyond the picture's are all kept, before its leftmost
// integer placeholder: 123.456789 by "00.00000" gives "123.45679", 12345 by
// "0-00" gives "123-45". A picture with no integer placeholder puts them
// where its integer part ends: 12.5 by ".00" gives "12.50".
//
// '#' leaves out zeros that carry no information: a leading integer zero and
// trailing fraction zeros, so 0.5 by "#.##" gives ".5" and 5 gives "5"; the
// separator goes too when no fraction digit follows it. A '0' keeps every
// digit between itself and the separator: 5 by "#0#" gives "05", 0.5 by
// "0.#0" gives "0.50". A zero by a picture of '#' only has no digits at all:
// 0 by "#.##" gives "".
//
// A negative value gets a minus at the very front, before any literal, so -12
// by "(000)" gives "-(012)". It keeps it when it rounds to zero: -0.000001 by
// "00.00000" gives "-00.00000". -0.0 is not negative and gives "00.00000".
// NaN gives "NaN" and the infinities "Infinity" and "-Infinity", whatever the
// picture.
//
// No global locale is read and the result is the only allocation.
std::string format_picture(double value, std::string_view picture,
                           std::string_view decimal_separator);

}  // namespace runtime
