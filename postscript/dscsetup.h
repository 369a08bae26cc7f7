// The setup of the output in the Document Structuring Conventions' form
// (--dsc): every glyph the printed pages use is downloaded before the first
// page, so that each page stands alone and page tools can take any of them
// out, reorder or combine them.
#pragma once
#include <cstdint>
#include <vector>

namespace tavrek {

// Reads the pages of `order` (1-based sequence numbers of pages in the DVI
// file) for the characters they set, through virtual fonts to the fonts
// these are made of, and downloads each glyph that a page would download,
// into its font, in the order of the fonts' definitions. Called after the
// fonts are read, before the first page; writes nothing else and reports
// nothing: the pages report what they meet when they are printed.
void setupglyphs(const std::vector<int32_t>& order);

}  // namespace tavrek
