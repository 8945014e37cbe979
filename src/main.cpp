/*
 * Hands the process to qovi::run and exits with its status.
 */
#include "app/run.h"

int main() {
  return qovi::run();
}
