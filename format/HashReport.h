#pragma once
// The hash report: a small text file beside a hashed file, named after it
// with ".hsh" appended, holding its SHA-1 digest. Its writer and its reader
// are here together, so that what one writes the other reads.
//
// Layout, every line ending in CR LF, nothing after the last:
//   1  "--- umorvek v1.0.3 HASH using SHA-1 ------"
//   2  "--- HASH of file%"
//   3  "--- " + the file's bare name
//   4  "--- date/time: " + the date and time of hashing
//   5  empty
//   6  "- Begin block"
//   7  empty
//   8  "0x" + 40 capital hexadecimal digits, the digest in its byte order
//   9  empty
//  10  "- End block"
// So a report is 164 bytes plus the name's length plus the date's.
//
// The reader takes the digest from the report's fixed beginning and fixed
// end only: a name or a date holding line breaks cannot mislead it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/Sha1.h"

namespace umorvek {

inline constexpr char HashReportSuffix[] = ".hsh";
// The first two lines of every report, the same whatever it reports.
inline constexpr char HashReportHead[] = "--- umorvek v1.0.3 HASH using SHA-1 ------\r\n--- HASH of file%\r\n";
// A report is some 200 bytes; a file much larger is not one, and a reader
// need not take in more than this to tell.
inline constexpr std::size_t LargestHashReport = 8192;

// The digest as a report writes it: two capital hex digits a byte.
std::string DigestHex(const TSha1Digest& Digest);

// The text of the report of the file Name.
std::string HashReportText(const std::string& Name, const TSha1Digest& Digest, const std::string& DateTime);

// The digest a report's text holds; nothing when the text is not a report.
std::optional<TSha1Digest> ReportedDigest(std::string_view Text);

// Whether Text is, byte for byte, what the writer gives for the file Name:
// its name line names Name, its date line is one line, and nothing is
// added or missing anywhere.
bool IsReportAsWritten(std::string_view Text, const std::string& Name);

} // namespace umorvek
