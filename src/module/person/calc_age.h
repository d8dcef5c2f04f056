#pragma once
// Ages of patients: a birth date turned into an age with its unit, as the
// patient records keep it (AAU01 codes "Y" years, "M" months, "D" days,
// "H" hours, "N" minutes).
#include <string>

#include "base/datetime.h"

namespace ksc {

// Mode 0 counts calendar years (the year of today minus the birth year), mode 1
// whole years of 365.25 days; any other mode takes the years from Age as the
// caller initialised it. Spans are absolute. Newborns get minutes below one
// hour, hours up to 23, then days up to 28; children below one year get months,
// a month or day age never below 1.
//   Today: the workstation's date (its time of day is ignored);
//   Now:   the database server's current time (minutes and hours).
void CalcAgeAt(int& Age, std::string& Unit, int Mode, ks::DateTime BirthDate, ks::DateTime Today,
               ks::DateTime Now);

// The same on the workstation's clock (WorkstationNow) and the server's
// (TCoreDM::ServerTime, getdate()).
void CalcAge(int& Age, std::string& Unit, int Mode, ks::DateTime BirthDate);

}  // namespace ksc
