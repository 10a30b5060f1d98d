// The calling thread's apartment, for the calls that need one.
#pragma once

namespace kvx::com::detail {

bool inApartment();

}  // namespace kvx::com::detail
