#pragma once
// Erosion, dilation, opening and closing of binary images (nonzero = set, written as 0 and
// 255) with the same result as OpenCV's morphologyEx and its default border (nothing set
// beyond the image for a dilation, everything set for an erosion), for structuring
// elements whose rows are each one run of set cells (an ellipse, a rectangle, a cross).
// Rows are packed 64 pixels to a word and each distinct run width shifted once per row:
// a disc of 27 pixels costs a few dozen word operations per 64 pixels instead of one
// comparison per element cell per pixel, which on a Data Matrix outline search made the
// filters most of the reader's time.
#include <opencv2/core.hpp>

// op: cv::MORPH_ERODE, cv::MORPH_DILATE, cv::MORPH_OPEN or cv::MORPH_CLOSE. src: CV_8UC1.
// element: CV_8UC1, odd width and height, anchored at its centre. Returns false (dst
// untouched) when the element has a row that is not one run; every other element and image
// is handled.
bool ZvBinaryMorphology(const cv::Mat& src, cv::Mat& dst, int op, const cv::Mat& element);
