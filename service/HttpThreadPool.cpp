#include "service/HttpThreadPool.h"

#include <exception>
#include <utility>  // before the library's pool header: its Boost headers use std::exchange

#include <openssl/crypto.h>
#include <pplx/threadpool.h>

bool SizeHttpThreadPool()
{
    // OpenSSL's clean-up at exit is registered before the pool's threads are made, so that it
    // runs after they, which use OpenSSL, have ended. Only that: the rest of OpenSSL is set up
    // when something first needs it.
    OPENSSL_init_crypto(0, nullptr);
    try {
        crossplat::threadpool::initialize_with_threads(kHttpThreads);
        return true;
    } catch (const std::exception&) {
        return false;  // made already, by an earlier call or a first use of the library
    }
}
