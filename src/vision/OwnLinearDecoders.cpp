#include "OwnLinearDecoders.h"

bool DecodeOwnLinear(ZvOwnSymbology, const cv::Mat&, bool, bool, ZvLinearRead& out) {
  out = ZvLinearRead();
  return false;
}
