#pragma once
// How an agent is paid for, as far as its sign-in check tells. Never stored.

namespace varnel {

enum class Billing { unknown, plan, apiKey };

} // namespace varnel
