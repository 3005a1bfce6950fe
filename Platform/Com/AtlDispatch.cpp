// Argument checking and conversion of table-driven IDispatch calls.
#include "Platform/Com/AtlDispatch.h"

#include <cctype>

namespace tomelo::com {

// Matches member names and turns the arguments of one Invoke call into typed variants.
// dispatchInvoke runs prepareDispatchArgs before the member function, so a wrong count or a failed
// conversion is reported without calling it. defaultOf fills the parameters that the caller left
// out or passed as missing. Names compare without regard to case, and a name with a character
// above 0x7F never matches.
bool dispatchNameMatches(const char* member, LPOLESTR name) {
  if (!name) return false;
  size_t i = 0;
  for (; member[i] && name[i]; ++i) {
    if (name[i] > 0x7F) return false;
    if (std::tolower(static_cast<unsigned char>(member[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  }
  return member[i] == 0 && name[i] == 0;
}

namespace {

bool isMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

HRESULT defaultOf(const DispatchParam& p, CComVariant& out) {
  if (!p.defaultValue) {
    out.Clear();
    out.vt = VT_ERROR;
    out.scode = DISP_E_PARAMNOTFOUND;
    return S_OK;
  }
  CComVariant text(p.defaultValue);
  return p.vt == VT_VARIANT || p.vt == VT_BSTR ? out.Copy(&text) : VariantChangeType(&out, &text, 0, p.vt);
}

}  // namespace

HRESULT prepareDispatchArgs(const DispatchParam* params, WORD kind, DISPPARAMS* dp, DispatchArgs& out, UINT* argErr) {
  bool put = kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  if (dp->cNamedArgs > 1 || (dp->cNamedArgs == 1 && (!put || !dp->rgdispidNamedArgs ||
                                                      dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
    return DISP_E_NONAMEDARGS;
  UINT total = 0, required = 0;
  // A full list of eight has no VT_EMPTY end, hence the bound. required ends after the last
  // mandatory parameter: {VT_I4}, {VT_I4, "1"} gives required 1 and total 2, so one or two
  // arguments pass.
  while (total < 8 && params[total].vt != VT_EMPTY) {
    if (!params[total].optional && !params[total].defaultValue) required = total + 1;
    ++total;
  }
  if (dp->cArgs < required || dp->cArgs > total) return DISP_E_BADPARAMCOUNT;
  if (dp->cArgs && !dp->rgvarg) return E_INVALIDARG;
  out.args_.resize(total);
  for (UINT i = 0; i < total; ++i) {
    const DispatchParam& p = params[i];
    // With two arguments, parameter 0 reads rgvarg[1] and parameter 1 reads rgvarg[0]. Past cArgs
    // the value wraps, so it is used only where i is known to be below cArgs.
    UINT at = dp->cArgs - 1 - i;  // arguments come last first
    HRESULT hr;
    if (i >= dp->cArgs || isMissing(dp->rgvarg[at])) {
      if (i < required) {
        if (argErr) *argErr = at;
        return DISP_E_PARAMNOTOPTIONAL;
      }
      hr = defaultOf(p, out.args_[i]);
    } else if (p.vt == VT_VARIANT) {
      hr = VariantCopyInd(&out.args_[i], &dp->rgvarg[at]);
    } else {
      hr = VariantChangeType(&out.args_[i], &dp->rgvarg[at], 0, p.vt);
    }
    if (FAILED(hr)) {
      if (argErr && i < dp->cArgs) *argErr = at;
      return hr;
    }
  }
  return S_OK;
}

}  // namespace tomelo::com
