// The type names of property-object fields, shared by the persistent and the transient property objects.
#pragma once

namespace tldata {
inline constexpr const char kFieldShort[] = "SHORT";
inline constexpr const char kFieldInt[] = "INT";
inline constexpr const char kFieldLong[] = "LONG";
inline constexpr const char kFieldFloat[] = "FLOAT";
inline constexpr const char kFieldDouble[] = "DOUBLE";
inline constexpr const char kFieldBool[] = "BOOL";
inline constexpr const char kFieldString[] = "STRING";
inline constexpr const char kFieldPropertyObject[] = "PROPERTY_OBJECT";
}  // namespace tldata
