#pragma once

#include <httplib.h>

namespace devserver {

// Routes that misbehave on purpose, for any method. Bodies of N bytes hold byte i = i mod 251
// and are generated as they are sent, never held whole.
//   /fault/status/CODE?type=T&body=B   status CODE; Content-Type only with type, a body only with body
//   /fault/invalid-utf8?status=C&type=T body FF FE FD (status 200 by default)
//   /fault/html                        200 text/html page
//   /fault/echo                        200 JSON {"method","path","query","headers","body"} of the request
//   /fault/chunked?bytes=N             N bytes, chunked, no length
//   /fault/drop?bytes=N                announces N bytes, sends half, drops the connection
//   /fault/slow?bytes=N&chunkMs=M      N bytes with a length, in 16 chunks M ms apart
//   /fault/trickle?everyMs=M           one byte every M ms, chunked, without an end
//   /fault/hold?bytes=N&after=K        announces N bytes, sends the first K, holds a minute, drops the connection
//   /fault/redirect?to=PATH            302 to PATH (a path on this server)
//   /fault/bytes?bytes=N               N bytes with a length, application/octet-stream
//   /fault/gzip?bytes=N                N bytes, gzip-encoded (whatever the client accepts), chunked
void addFaultRoutes(httplib::Server& server);

// Removes the Content-Type that the server adds to every body when a route asked for none;
// install as the post-routing handler.
void removeUnwantedContentType(const httplib::Request& request, httplib::Response& response);

}  // namespace devserver
