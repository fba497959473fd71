#include "platform/KVX_Scale.h"

#include <cmath>

#include "platform/KVX_Types.h"

namespace kvx {

int32_t NearestUiScale(double Factor) {
  if (!std::isfinite(Factor) || Factor <= 0) return 0;
  if (Factor <= 1.0) return 100;
  if (Factor >= 2.0) return 200;
  // Quarters above 1: 0 .. 4, halves up.
  const double Quarters = std::floor((Factor - 1.0) * 4.0 + 0.5);
  return 100 + 25 * static_cast<int32_t>(Quarters);
}

int32_t ScaleLength(int32_t Length, int32_t Percent) {
  KVX_ASSERT(IsUiScale(Percent), "KVX_Scale");
  // Exact in double for every int32_t length: the product has at most 40 significant bits.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(Length) * Percent / 100.0));
}

TRect ScaleRect(const TRect& Layout, int32_t Percent) {
  const int32_t Left = ScaleLength(Layout.Left, Percent);
  const int32_t Top = ScaleLength(Layout.Top, Percent);
  return TRect{Left, Top, Left + ScaleLength(Layout.Right - Layout.Left, Percent),
               Top + ScaleLength(Layout.Bottom - Layout.Top, Percent)};
}

}  // namespace kvx
