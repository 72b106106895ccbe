import { bitIdentityTests, unreducedTests } from "./bits.js";

bitIdentityTests(false);
unreducedTests(false);
