// What the package handler's two files share: the texts of their reports.
#pragma once

namespace pdi_text {
inline constexpr char kNotOpen[] = "PDI not initialized";
inline constexpr char kReadOnly[] = "PDI in read only mode";
inline constexpr char kSplitError[] = "Error Splitting filename : ";
inline constexpr char kCantFind[] = "Can't find file";
inline constexpr char kCantOpen[] = "Can't open file : ";
} // namespace pdi_text
