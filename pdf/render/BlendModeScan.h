// Whether content can paint with a blend mode other than Normal. A page that
// can is drawn into a transparent page group of its own, composited over the
// white paper at the end, so that a blended object over an empty backdrop
// shows its own colour; an isolated transparency group that can is drawn
// on a transparent surface for the same reason.
//
//   if (PageUsesBlendModes(Page, Resources)) ... draw into a group ...
//
// The search follows graphics states, forms, tiling and shading patterns,
// Type 3 fonts and annotation appearances, each object once, and gives up
// (answering false, the plain drawing) past a fixed number of objects.
#pragma once

namespace huecheck {

class TPDFDictionary;

// True when Resources, or anything they reach, hold a graphics state whose
// BM names a blend mode other than Normal and Compatible.
bool ResourcesUseBlendModes(const TPDFDictionary* Resources);
// The same for a page: its resources and its annotations' appearances.
bool PageUsesBlendModes(const TPDFDictionary* Page, const TPDFDictionary* PageResources);

}  // namespace huecheck
