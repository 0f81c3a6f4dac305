// Durations of repeated work (timer ticks, captures): median and worst.
#pragma once

#include <vector>

namespace moyuan::host {

class TickStats {
 public:
  void Add(double milliseconds) { samples_.push_back(milliseconds); }
  std::size_t Count() const { return samples_.size(); }
  // The middle sample (the mean of the two middle ones for an even count); 0 when empty.
  double Median() const;
  double Worst() const;  // 0 when empty

 private:
  std::vector<double> samples_;
};

}  // namespace moyuan::host
