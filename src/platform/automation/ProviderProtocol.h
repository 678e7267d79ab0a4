#pragma once

// The remote-provider protocol every application-server object serves, as late-bound methods of
// its Dispatch interface. Arguments are listed in order; all travel by reference, "out" marks the
// ones the server writes. Data packets, deltas and update-error lists are CBOR bytes (QByteArray)
// made by quenza::dataset (DataPacket.h); parameter lists are the variant arrays of
// dataset::paramsToVariant. OwnerData is a free variant that the server hands back unchanged.
//
//   AS_GetProviderNames()                                            -> array of provider names
//   AS_GetRecords(ProviderName, Count, out RecsOut, Options, CommandText, Params, OwnerData)
//                                                                    -> DataPacket bytes
//       Count -1 fetches every row; RecsOut receives the number of rows sent. CommandText, when
//       not empty, replaces the provider's own statement; Params are bound by name.
//   AS_ApplyUpdates(ProviderName, Delta, MaxErrors, out ErrorCount, OwnerData)
//                                                                    -> update-error list bytes
//       MaxErrors -1 means no limit. Rejected records come back with the database's message. An
//       optional sixth argument, ApplyId (a UUID the client chose), names the apply: the server
//       keeps its answer, and the same name sent again gets that answer without applying again.
//   AS_Execute(ProviderName, CommandText, Params, OwnerData)      -> Unassigned; output params set
//   AS_GetParams(ProviderName, OwnerData)                          -> parameter list
//   AS_DataRequest(ProviderName, Data)                             -> variant
//   AS_RowRequest(ProviderName, Row, RequestType, OwnerData)       -> DataPacket bytes

namespace quenza::automation::provider {

inline constexpr const char *GetProviderNames = "AS_GetProviderNames";
inline constexpr const char *GetRecords = "AS_GetRecords";
inline constexpr const char *ApplyUpdates = "AS_ApplyUpdates";
inline constexpr const char *Execute = "AS_Execute";
inline constexpr const char *GetParams = "AS_GetParams";
inline constexpr const char *DataRequest = "AS_DataRequest";
inline constexpr const char *RowRequest = "AS_RowRequest";

} // namespace quenza::automation::provider
