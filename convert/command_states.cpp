#include "command_states.h"

namespace vantoro {

namespace {

constexpr CommandCell k_{};                              // unchanged
constexpr CommandCell kOn{Switch::On, Switch::Keep};
constexpr CommandCell kOff{Switch::Off, Switch::Keep};
constexpr CommandCell kOnShown{Switch::On, Switch::On};
constexpr CommandCell kOffShown{Switch::Off, Switch::On};
constexpr CommandCell kOffHidden{Switch::Off, Switch::Off};
constexpr CommandCell kShown{Switch::Keep, Switch::On};

using Column = std::array<CommandCell, kCommandCount>;

// One row per command, one column per change, in the order of the enums.
constexpr CommandCell kTable[kCommandCount][kCommandChangeCount] = {
    //               added  removed emptied cleared working    refused    paused      resumed     stopping stopped     ended
    /* Add */        {k_,   k_,     k_,     kOn,    kOff,      kOn,       k_,         k_,         k_,      kOn,        kOn},
    /* Start */      {kOn,  kOn,    kOff,   kOff,   kOff,      kOn,       k_,         k_,         kOn,     k_,         kOn},
    /* Stop */       {k_,   k_,     k_,     k_,     kOn,       kOff,      k_,         k_,         kOff,    k_,         kOff},
    /* PauseButton */{k_,   k_,     k_,     k_,     kOnShown,  kOffShown, kOffHidden, kOnShown,   k_,      kShown,     kOff},
    /* PauseMenu */  {k_,   k_,     k_,     k_,     kOn,       kOff,      kOff,       kOn,        k_,      k_,         kOff},
    /* ResumeButton*/{k_,   k_,     k_,     k_,     kOffHidden,kOffHidden,kOnShown,   kOffHidden, k_,      kOffHidden, kOff},
    /* ResumeMenu */ {k_,   k_,     k_,     k_,     kOff,      kOff,      kOn,        kOff,       k_,      k_,         kOff},
    /* Remove */     {kOn,  kOn,    kOff,   kOff,   kOff,      kOff,      k_,         k_,         k_,      k_,         kOff},
    /* Rename */     {kOn,  kOn,    kOff,   kOff,   kOff,      kOff,      k_,         k_,         k_,      k_,         kOff},
    /* Clear */      {kOn,  kOn,    kOff,   kOff,   kOff,      kOn,       k_,         k_,         k_,      k_,         kOn},
    /* Settings */   {k_,   k_,     k_,     k_,     kOff,      kOn,       k_,         k_,         kOn,     k_,         kOn},
    /* Clip */       {kOn,  kOn,    kOff,   kOff,   kOff,      kOn,       k_,         k_,         k_,      kOn,        kOn},
};

constexpr std::array<Column, kCommandChangeCount> columns() {
  std::array<Column, kCommandChangeCount> byChange{};
  for (int c = 0; c < kCommandCount; ++c)
    for (int change = 0; change < kCommandChangeCount; ++change) byChange[change][c] = kTable[c][change];
  return byChange;
}

constexpr std::array<Column, kCommandChangeCount> kColumns = columns();

}  // namespace

const std::array<CommandCell, kCommandCount>& commandChanges(CommandChange change) {
  return kColumns[static_cast<int>(change)];
}

}  // namespace vantoro
