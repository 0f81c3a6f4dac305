// A palette of a picture's own, made from its colour groups: a median cut
// refined by k-means.
#pragma once

#include <cstddef>
#include <vector>

#include "gif/color/fine_colors.h"

namespace moyuan::detail {

// The colour groups of the analysed picture (see ColorGroup): every colour
// its own group for up to 16384 colours, else colours gathered by their
// upper bits until that many groups or fewer remain.
std::vector<ColorGroup> Gather(const FineAnalysis& analysis);

// Each group's spread about its `at`.
void SetSpreads(std::vector<ColorGroup>& groups);

// Median cut that splits, 255 times, the box of the largest spread at the
// plane (along any axis) that removes the most spread. Returns the box means.
std::vector<Rgb> MedianCut(const std::vector<ColorGroup>& points, std::size_t most = 256);

// Lloyd iterations over the points, weighted by their pixels. Ends with
// every centre that a single colour dominates (half its cluster's pixels or
// more) moved onto that colour, so that large areas of one colour (window
// backgrounds, text) come out exact. `error`: the sum over the pixels of the
// squared distance to the centre of their cluster, as it ends.
Palette Refine(const std::vector<ColorGroup>& points, const std::vector<Rgb>& centers, double& error);

}  // namespace moyuan::detail
