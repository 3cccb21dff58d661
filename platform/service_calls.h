#pragma once

// How a group of services is written down once. Each group's header lists its calls in a macro
// that takes two others: CALL(Result, Name, Params, Args) for a call that gives a result and
// ACTION(Name, Params, Args) for one that gives none. The group's interface, its host
// implementation's declarations and the tests' wrappers are all expanded from that one list.

#define KOVALIX_DECLARE_PURE_CALL(Result, Name, Params, Args) [[nodiscard]] virtual Result Name Params = 0;
#define KOVALIX_DECLARE_PURE_ACTION(Name, Params, Args) virtual void Name Params = 0;

#define KOVALIX_DECLARE_OVERRIDE_CALL(Result, Name, Params, Args) [[nodiscard]] Result Name Params override;
#define KOVALIX_DECLARE_OVERRIDE_ACTION(Name, Params, Args) void Name Params override;
